#pragma once

// Windows only: COM objects owned like any other, released when their owner goes.
#include <memory>

namespace lapsong {

template <typename T>
struct ComRelease {
    void operator()(T* object) const { object->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

}  // namespace lapsong
