#pragma once

// The sign-in screen in its room, as the window shows it: the wall behind everything, the floor
// with its furniture under the column (shrinking with the screen's decoration scale), and the
// emblem at the top of the column, told while a stored sign-in is being checked.

#include "account/views/login_mascot.hpp"
#include "account/views/login_view.hpp"
#include "account/views/sign_in_backdrop.hpp"
#include "account/views/sign_in_room_pictures.hpp"

namespace rizi::account {

// The decoration laid into one screen; the screen owns it.
struct SignInRoom {
    SignInBackdrop* wall = nullptr;
    SignInBackdrop* floor = nullptr;
    LoginMascot* mascot = nullptr;

    void setColorScheme(ColorScheme scheme) const;
};

// `pictures` must outlive the screen.
SignInRoom furnishSignInRoom(LoginView& screen, SignInRoomPictures& pictures, ui_kit::AnimationClock& animations,
                             ColorScheme scheme);

}  // namespace rizi::account
