#include "dsp/stages/LegacySatFilterSet.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// Below this smoothed drive the nonlinearity's quotient by the drive has no meaning left (and
// reaches 0/0 once the drive underflows); the band then passes its linear signal.
constexpr double kMinDrive = 1e-9;

// One lane of the hysteresis nonlinearity; returns the distortion residual before filtering.
double hysteresisStep(double& input, double& memory, double u, double drive, double bias, double scale)
{
    const double x = std::min(std::max(drive * (bias + u) / scale, -0.999), 0.999);
    const double sigma = x > input ? 1.0 : (x < input ? -1.0 : 0.0);
    const double m = (1.0 - x * sigma) * (memory / (1.0 - input * sigma) - (x - input));
    memory = m;
    input = x;
    return legacyGainConstant() * scale * (2.0 * x + m) / drive - u;
}

double step(double& input, double& memory, double u, double drive, double bias, double scale)
{
    return hysteresisStep(input, memory, u, drive, bias, scale);
}

S_Sample step(S_Sample& input, S_Sample& memory, S_Sample u, double drive, double bias, double scale)
{
    double inL = input.left(), inR = input.right();
    double memL = memory.left(), memR = memory.right();
    const double vL = hysteresisStep(inL, memL, u.left(), drive, bias, scale);
    const double vR = hysteresisStep(inR, memR, u.right(), drive, bias, scale);
    input = S_Sample(inL, inR);
    memory = S_Sample(memL, memR);
    return S_Sample(vL, vR);
}
} // namespace

double legacyGainConstant()
{
    static const double value = std::min((1.0 - std::pow(10.0, 8.2 / 20.0)) / (1.0 - std::pow(10.0, 8.0 / 20.0)),
                                         (1.0 - std::pow(10.0, -8.2 / 20.0)) / (1.0 - std::pow(10.0, -8.0 / 20.0)));
    return value;
}

template <typename T> void LegacySatFilterSetOf<T>::design()
{
    struct Shape
    {
        double first;
        double second;
        double third;
    };
    // Bands 1-3 shape with a low-pass; bands 4-6 with a high-pass and a low-pass.
    static constexpr Shape kShapes[6] = { { 500.0, 0.0, 5000.0 },      { 600.0, 0.0, 4000.0 },
                                          { 700.0, 0.0, 5000.0 },      { 2000.0, 5000.0, 10000.0 },
                                          { 2200.0, 8000.0, 16000.0 }, { 2500.0, 8000.0, 17000.0 } };
    if (type < 6)
    {
        const Shape& s = kShapes[type];
        if (type <= 2)
        {
            designFirstOrderLowpass(shapeFilter1, s.first, rate);
        }
        else
        {
            designComplementaryHighpass(shapeFilter1, s.first, rate);
            designFirstOrderLowpass(shapeFilter2, s.second, rate);
        }
        designFirstOrderLowpass(shapeFilter3, s.third, rate);
    }
    designComplementaryHighpass(cornerHighpass, cornerFrequency, rate);
    designFirstOrderLowpass(driveSmoother, 1.0, rate);
    designFirstOrderLowpass(biasSmoother, 1.0, rate);
}

// The bias restarts at zero and rises over about a second. The nonlinearity turns it into an offset
// of the order of the bias, which the 10 Hz corner high-pass can only follow: on the high bands
// (bias 0.125) a slowly fading offset outweighs the distortion of a low drive for a while after
// every reset. A residual read in that time shrinks as the bias settles, whatever the amount does.
template <typename T> void LegacySatFilterSetOf<T>::restartSmoothers()
{
    driveSmoother.x1 = 0.1;
    driveSmoother.y1 = 0.1 * (driveSmoother.b0 + driveSmoother.b1) / (1.0 - driveSmoother.a1);
    biasSmoother.clearState();
}

template <typename T> void LegacySatFilterSetOf<T>::resetState()
{
    shapeFilter1.clearState();
    shapeFilter2.clearState();
    shapeFilter3.clearState();
    cornerHighpass.clearState();
    hysteresisInput = T{};
    hysteresisMemory = T{};
    restartSmoothers();
}

template <typename T> void LegacySatFilterSetOf<T>::saturate(const T* s, T* w, int n)
{
    for (int i = 0; i < n; ++i)
    {
        T u = shapeFilter1.tick(s[i]);
        if (type > 2)
            u = shapeFilter2.tick(u);
        const double drive = driveSmoother.tick(amount * driveScale * 0.1);
        const double beta = biasSmoother.tick(bias);
        T v{};
        if (drive > kMinDrive && std::isfinite(drive))
            v = step(hysteresisInput, hysteresisMemory, u, drive, beta, hysteresisScale);
        v = cornerHighpass.tick(shapeFilter3.tick(v));
        w[i] = s[i] + v;
    }
}

template <typename T> void LegacySatFilterSetOf<T>::assignSettings(const LegacySatFilterSetOf& other)
{
    rate = other.rate;
    bias = other.bias;
    driveScale = other.driveScale;
    amount = other.amount;
    cornerFrequency = other.cornerFrequency;
    shapeFilter1.setCoefficients(other.shapeFilter1);
    shapeFilter2.setCoefficients(other.shapeFilter2);
    shapeFilter3.setCoefficients(other.shapeFilter3);
    type = other.type;
    cornerHighpass.setCoefficients(other.cornerHighpass);
    hysteresisScale = other.hysteresisScale;
    driveSmoother.setCoefficients(other.driveSmoother);
    biasSmoother.setCoefficients(other.biasSmoother);
}

template struct LegacySatFilterSetOf<double>;
template struct LegacySatFilterSetOf<S_Sample>;
} // namespace orv
