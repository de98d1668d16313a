/*
 * Holds the one notice object of the process, made on first use.
 */
#include "model/persistence_notices.hpp"

namespace rizi::model {

PersistenceNotices& PersistenceNotices::shared() {
    static PersistenceNotices notices;
    return notices;
}

}  // namespace rizi::model
