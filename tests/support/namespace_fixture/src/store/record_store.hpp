/*
 * Wraps a record for storage and specializes the JSON codec so that encoding yields just its
 * revision number.
 */
#pragma once

#include "base/json.hpp"
#include "model/record.hpp"

namespace rizi::model {
class Session;

struct StoredRecord {
    Record record;
};
}  // namespace rizi::model

namespace rizi::json {
template <>
struct Codec<model::StoredRecord> {
    static int encode(const model::StoredRecord& stored) { return stored.record.revision; }
};
}  // namespace rizi::json
