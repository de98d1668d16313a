#include "model/save_and_flush.hpp"

namespace rizi::model {

Task<Result<void, StoreError>> saveAndFlush(ModelContext& context) {
    co_await checkCancellation();
    co_return context.save();
}

}  // namespace rizi::model
