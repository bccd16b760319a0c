// The engine's exact linear response, evaluated from its coefficients, and the automatic gain
// that is derived from it. Evaluation is point by point, so nothing here allocates as long as
// the output arrays already have room for the grid.

#include "dsp/filters/FilterResponse.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
namespace
{
// Gain precedence: the automatic gain, else the center gain while the center is on, else 1. It
// matches finalGain without the exciter make-up gains.
template <typename T> double gainFactor(const TessalyMEngine<T>& e)
{
    if (e.autoGainOn)
        return e.autoGain;
    if (! e.centerFade.off)
        return e.centerGain;
    return 1.0;
}

template <typename T> Complex centerAt(const TessalyMEngine<T>& e, Complex u, double omega, bool analog)
{
    return analog ? e.center.analogResponseAt(omega) : e.center.digitalResponseAt(u);
}

// The high-pass here is the engine-rate highPass, never highPassEco. With viaCorrection set,
// processBlock keeps the kernel's low-pass off, so the digital response leaves it out while the
// analog response keeps it.
template <typename T> Complex postFiltersAt(const TessalyMEngine<T>& e, Complex u, double omega, bool analog)
{
    Complex h(1.0, 0.0);
    if (! e.highPassFade.off)
        h *= e.highPass.responseAt(u);
    if (e.lowPassOn && (! e.viaCorrection || analog))
        h *= e.lowPass.responseAt(u, omega, analog);
    return h;
}
} // namespace

template <typename T>
void TessalyMEngine<T>::getResponse(const ResponseGrid& grid, Response& out, Response* preFilterOut, bool noGain,
                                    bool analog) const
{
    const size_t n = grid.points.size();
    out.resize(n);
    // The pre-filter copy is made only when its array differs from `out`. Passing `out` itself
    // yields just the full response.
    const bool pre = preFilterOut != nullptr && preFilterOut != &out;
    if (pre)
        preFilterOut->resize(n);
    const bool centerOn = ! centerFade.off;
    const double g = gainFactor(*this);
    for (size_t i = 0; i < n; ++i)
    {
        const Complex u = grid.points[i];
        const double omega = grid.omegas[i];
        // The mono response comes from unitD alone.
        Complex h = unitD.responseAt(u, omega, analog);
        if (centerOn)
            h *= centerAt(*this, u, omega, analog);
        if (! noGain)
            h *= g;
        // The pre-filter value includes the bands, the center filter and the gain (unless noGain),
        // but not the high-pass or low-pass.
        if (pre)
            (*preFilterOut)[i] = h;
        out[i] = h * postFiltersAt(*this, u, omega, analog);
    }
}

template <typename T>
void TessalyMEngine<T>::getChannelResponses(const ResponseGrid& grid, Response& left, Response& right, Response& side,
                                            Response* preLeft, Response* preRight, bool noGain, bool linkedBands,
                                            bool analog, bool withAlignment) const
{
    const size_t n = grid.points.size();
    left.resize(n);
    right.resize(n);
    side.resize(n);
    // As in getResponse, each pre-filter copy needs its own array.
    const bool copyLeft = preLeft != nullptr && preLeft != &left;
    const bool copyRight = preRight != nullptr && preRight != &right;
    if (copyLeft)
        preLeft->resize(n);
    if (copyRight)
        preRight->resize(n);
    // Alignment counts only for unlinked bands and only when one of bits 0 to 2 of alignMask is
    // set. Bit b multiplies in alignLeft[b] and alignRight[b].
    const bool align = ! linkedBands && withAlignment && (alignMask & 7u) != 0;
    const bool centerOn = ! centerFade.off;
    const double g = gainFactor(*this);
    for (size_t i = 0; i < n; ++i)
    {
        const Complex u = grid.points[i];
        const double omega = grid.omegas[i];
        Complex l, r, s;
        if (linkedBands)
        {
            // Linked bands give both channels unitD's response and leave the side flat at 1.
            l = r = unitD.responseAt(u, omega, analog);
            s = 1.0;
        }
        else
        {
            l = unitA.responseAt(u, omega, analog);
            r = unitB.responseAt(u, omega, analog);
            s = unitC.responseAt(u, omega, analog);
            if (align)
                for (int b = 0; b < 3; ++b)
                    if ((alignMask >> b) & 1u)
                    {
                        l *= biquadResponseAt(alignLeft[b], u);
                        r *= biquadResponseAt(alignRight[b], u);
                    }
        }
        // The center filter, the gain and the post filters shape left and right only. The side
        // gets nothing but the elliptical side response.
        if (centerOn)
        {
            const Complex c = centerAt(*this, u, omega, analog);
            l *= c;
            r *= c;
        }
        if (! noGain)
        {
            l *= g;
            r *= g;
        }
        if (copyLeft)
            (*preLeft)[i] = l;
        if (copyRight)
            (*preRight)[i] = r;
        const Complex post = postFiltersAt(*this, u, omega, analog);
        l *= post;
        r *= post;
        // The elliptical stage enters after the pre-filter copies, so those never include it. Its
        // mid response shapes both channels.
        if (! ellipticalFade.off)
        {
            s *= elliptical.sideResponseAt(u);
            const Complex m = elliptical.midResponseAt(u);
            l *= m;
            r *= m;
        }
        left[i] = l;
        right[i] = r;
        side[i] = s;
    }
}

template <typename T> void TessalyMEngine<T>::updateAutoGain()
{
    constexpr int kMax = AutoGainPoints::kCount;
    const int n = int(autoGainPoints.count);
    // Before the first rate there are no points to weigh; the factors keep their values.
    if (n == 0 || n > kMax || responsePoints.size() != n)
        return;
    const bool analog = analogResponse != 0;
    const bool centerOn = ! centerFade.off;
    Complex h[kMax];

    // With the automatic gain off, only centerGain is refreshed, and only while the center is on.
    // autoGain keeps its last value.
    if (! autoGainOn)
    {
        sideAutoGain = 1.0;
        if (centerOn)
        {
            for (int i = 0; i < n; ++i)
                h[i] = centerAt(*this, responsePoints.points[size_t(i)], responsePoints.omegas[size_t(i)], analog);
            // The gain is the reciprocal of the weighted power: if integrateWeightedPower returns
            // 2, centerGain becomes 0.5.
            centerGain = 1.0 / integrateWeightedPower(autoGainPoints, h);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const Complex u = responsePoints.points[size_t(i)];
        const double omega = responsePoints.omegas[size_t(i)];
        Complex v = unitD.responseAt(u, omega, analog);
        if (centerOn)
            v *= centerAt(*this, u, omega, analog);
        // The post filters count only when autoGainIncludesFilters is set.
        if (autoGainIncludesFilters)
            v *= postFiltersAt(*this, u, omega, analog);
        h[i] = v;
    }
    autoGain = 1.0 / integrateWeightedPower(autoGainPoints, h);

    if (sideAutoGainOn)
    {
        // The side curve blends a fixed 0.25 with unitC's response. Where unitC gives 1 the value
        // is 1, and where it gives 0 it is 0.25.
        for (int i = 0; i < n; ++i)
            h[i] =
                0.25
                + 0.75 * unitC.responseAt(responsePoints.points[size_t(i)], responsePoints.omegas[size_t(i)], analog);
        sideAutoGain = 1.0 / integrateWeightedPower(autoGainPoints, h);
    }
    else
    {
        sideAutoGain = 1.0;
    }
}

template void TessalyMEngine<double>::getResponse(const ResponseGrid&, Response&, Response*, bool, bool) const;
template void TessalyMEngine<S_Sample>::getResponse(const ResponseGrid&, Response&, Response*, bool, bool) const;
template void TessalyMEngine<double>::getChannelResponses(const ResponseGrid&, Response&, Response&, Response&,
                                                          Response*, Response*, bool, bool, bool, bool) const;
template void TessalyMEngine<S_Sample>::getChannelResponses(const ResponseGrid&, Response&, Response&, Response&,
                                                            Response*, Response*, bool, bool, bool, bool) const;
template void TessalyMEngine<double>::updateAutoGain();
template void TessalyMEngine<S_Sample>::updateAutoGain();
} // namespace orv
