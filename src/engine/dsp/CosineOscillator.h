#pragma once

namespace velmora
{
/** A cheap recurrence that follows (1 + cos(2 pi f n)) / 2 closely enough for amplitude tables;
    not a precise cosine. */
struct CosineOscillator
{
    float k = 0.0f;
    float y1 = 0.0f;
    float y0 = 0.0f;

    // f in cycles per step, 0 <= f < 1.
    void init (float f) noexcept
    {
        float x = f - 0.25f;
        float s = -16.0f;
        if (x < 0.0f)
        {
            x = -x;
            s = 16.0f;
        }
        else if (x > 0.5f)
        {
            x -= 0.5f;
            s = 16.0f;
        }
        k = s * x * (1.0f - 2.0f * x);
        y1 = 0.5f;
        y0 = 0.25f * k;
    }

    float value() const noexcept { return y1 + 0.5f; }

    float next() noexcept
    {
        const float y = k * y1 - y0;
        y0 = y1;
        y1 = y;
        return y1 + 0.5f;
    }
};
} // namespace velmora
