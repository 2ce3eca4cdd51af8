#pragma once
// The code of a render::Cache, for the one source that defines its contents and then
// instantiates it at global scope: `template class ntk::render::Cache<module::Contents>;`.
// Every other source sees only the declaration, where the contents are incomplete.
#include <memory>

#include "shell/render_scale.hpp"

namespace ntk::render {

template <class Contents>
Cache<Contents>::Cache() : contents_(std::make_unique<Contents>()) {}

template <class Contents>
Cache<Contents>::~Cache() = default;

}  // namespace ntk::render
