#pragma once

namespace velmora
{
static constexpr int kQuadratureWavePoints = 1025;
static constexpr int kSidebandBalancePoints = 257;
static constexpr int kQuadratureSections = 17;

// First-order allpass coefficients in section order: the even sections form one chain, the odd
// ones the other, and the two outputs stay 90 degrees apart over the audio band.
inline constexpr float kQuadratureAllpassCoefficients[kQuadratureSections] = {
    -0.999917448f, -0.999716043f, -0.999389768f, -0.998795271f, -0.997671843f, -0.995527983f,
    -0.991431534f, -0.983619988f, -0.968801677f, -0.940976679f, -0.889714718f, -0.798478484f,
    -0.645468414f, -0.411810875f, -0.0972566679f, 0.277538627f,  0.717635691f,
};

// [0]: -sin and [1]: -cos over one cycle, with the end point repeating the start for interpolation.
extern const float kQuadratureWaves[2][kQuadratureWavePoints];

// [0]: sine and [1]: cosine share of the two sidebands, sqrt(1/2) at most and squares summing to 1/2.
extern const float kSidebandBalance[2][kSidebandBalancePoints];
} // namespace velmora
