#pragma once

namespace rizi::json {
template <class T>
struct Codec;
}  // namespace rizi::json
