#pragma once

namespace rizi::model {
struct Record {
    int revision = 0;
};
}  // namespace rizi::model
