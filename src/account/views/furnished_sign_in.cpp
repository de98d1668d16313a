/*
 * Builds the wall, floor and mascot as children of the sign-in screen and hands each to it, then
 * links the screen's signals to them so that scale and checking state follow by themselves.
 */
#include "account/views/furnished_sign_in.hpp"

namespace rizi::account {

void SignInRoom::setColorScheme(ColorScheme scheme) const {
    for (auto* layer : {wall, floor})
        if (layer != nullptr) layer->setColorScheme(scheme);
    if (mascot != nullptr) mascot->setColorScheme(scheme);
}

SignInRoom furnishSignInRoom(LoginView& screen, SignInRoomPictures& pictures, ui_kit::AnimationClock& animations,
                             ColorScheme scheme) {
    using RoomLayer = SignInBackdrop::Layer;
    SignInRoom room;
    room.wall = new SignInBackdrop(&screen, pictures, RoomLayer::wall);
    screen.setBackdrop(room.wall);
    room.floor = new SignInBackdrop(&screen, pictures, RoomLayer::floor);
    screen.setFloor(room.floor);
    QObject::connect(&screen, &LoginView::decorationScaleChanged, room.floor, &SignInBackdrop::setFloorScale);
    room.mascot = new LoginMascot(animations, &screen);
    // The signal tells only of later changes, so the state at this moment is handed over directly.
    room.mascot->setCheckingAuthentication(screen.isCheckingAuthentication());
    QObject::connect(&screen, &LoginView::checkingAuthenticationChanged, room.mascot,
                     &LoginMascot::setCheckingAuthentication);
    screen.setMascot(room.mascot);
    // The floor likewise needs the present scale once; the connection brings later ones.
    room.floor->setFloorScale(screen.decorationScale());
    room.setColorScheme(scheme);
    return room;
}

}  // namespace rizi::account
