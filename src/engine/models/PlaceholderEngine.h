#pragma once

#include "engine/models/ModelEngine.h"

#include <algorithm>

namespace velmora
{
/** Stands in the voice's slot for a model whose engine is not built yet: silence. */
class PlaceholderEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override { noOp (arena); }
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams&, float* out, float*, std::size_t size, bool*) override { std::fill_n (out, size, 0.0f); }
};
} // namespace velmora
