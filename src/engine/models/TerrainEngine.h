#pragma once

#include "engine/models/ModelEngine.h"

namespace velmora
{
/** Model "Terrain": a point runs round an ellipse at the note's frequency and the engine reads the
    height of a two-dimensional terrain under it. HARMONICS morphs through eight terrains (five
    formulas, three stored), TIMBRE sets the size of the path and MORPH moves it across the
    terrain. The auxiliary output is a sine whose phase follows height and path together. */
class TerrainEngine final : public ModelEngine
{
public:
    static constexpr int kTerrainCount = 8;

    void init (EngineArena& arena) override;
    void reset() override { noOp(); }
    void loadUserData (const std::uint8_t* data) override { userData = data; }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

    /** Height of terrain t (0..7) at (x, y), within -1..1; x and y are meant for -1..1, and the
        stored terrains stay inside their tables for any finite point. */
    static float height (int t, float x, float y) noexcept;

    // The rotating point, for tests: it starts each block within sqrt 0.5 .. sqrt 2 of the centre.
    float pointX() const noexcept { return pathX; }
    float pointY() const noexcept { return pathY; }

private:
    float pathX = 1.0f;
    float pathY = 0.0f;
    float rotation = 0.0f;
    float radius = 0.0f;
    float offset = 0.0f;
    float position = 0.0f;
    float* pathBuffer = nullptr; // 48 x values, then 48 y values
    const std::uint8_t* userData = nullptr;
};
} // namespace velmora
