// Built only by the test that proves the core cannot see Qt: this include must not resolve.
#include <QtCore/QString>
#include "base/result.hpp"

int riziCoreQtProbe() {
    return QString().size();
}
