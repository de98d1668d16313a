/*
 * Joins the changes of the workspace and of the preferences into one signal for both screens.
 */
#include "app/library_screens.hpp"

#include "clients/client_names.hpp"

namespace rizi::app {

LibraryScreens::LibraryScreens(Workspace& workspace, Parts parts) : workspace_(workspace), parts_(parts) {
    // The accessors dereference these four; the other parts may be null and are handed out as
    // pointers.
    RIZI_EXPECTS(parts_.cards && parts_.folderLibrary && parts_.decoding && parts_.decodingLimiter);
    workspaceChanged_ = workspace_.changed.connect([this] { changed_.emit(); });
    // The hidden-names preference changes what the lists show.
    if (parts_.preferences != nullptr) {
        preferencesChanged_ = parts_.preferences->observeChanges([this] { changed_.emit(); });
    }
}

bool LibraryScreens::hidesClientNames() const {
    // Without a preferences store or a stored choice, names are shown.
    if (parts_.preferences == nullptr) return false;
    return parts_.preferences->boolForKey(clients::kHideClientNamesKey).value_or(false);
}

}  // namespace rizi::app
