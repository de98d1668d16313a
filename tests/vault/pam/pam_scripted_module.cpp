// A PAM module for the presence tests, standing for the modules of a site's policy. With "warn"
// it tells the person something through the conversation and leaves the verdict to the modules
// after it; with "limit" it has counted too many failed attempts (as a lockout module does): it
// says so and answers PAM_MAXTRIES. It never asks for a password.
#include <cstddef>  // pam_error uses NULL
#include <cstring>

#include <security/pam_ext.h>
#include <security/pam_modules.h>

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* handle, int /*flags*/, int argc, const char** argv) {
    const bool limit = argc > 0 && std::strcmp(argv[0], "limit") == 0;
    if (limit) {
        pam_error(handle, "%s", "The account is locked after too many failed attempts.");
        return PAM_MAXTRIES;
    }
    pam_error(handle, "%s", "Sorry, that did not work.");
    return PAM_IGNORE;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t* /*handle*/, int /*flags*/, int /*argc*/, const char** /*argv*/) {
    return PAM_SUCCESS;
}

}  // extern "C"
