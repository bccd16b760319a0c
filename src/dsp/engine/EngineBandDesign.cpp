// Band design, stereo linking and re-rating of the engine's band units.

#include <cmath>

#include "dsp/filters/AllpassCascade.h"
#include "dsp/filters/BandSection.h"
#include "dsp/filters/StereoBandSection.h"
#include "dsp/engine/EngineStageSetters.h"
#include "dsp/engine/TessalyMEngine.h"

namespace orv
{
namespace
{
// Group delays of the two low shelves that differ by more than this many samples are aligned:
// 10/(2π).
constexpr double kAlignThreshold = 1.5915494309189535;

// Designs one band of a unit twice, once at unitGain and once at its reciprocal, from one Q worked
// out from band, shape, qIndex and frequency times unit.rate. Only coefficients change, so this
// can run while the unit is processing.
template <typename T>
void designBand(BandUnitOf<T>& unit, int band, int shape, int qIndex, double frequency, double gain, double unitGain)
{
    const double q = computeBandQ(band, shape, qIndex, frequency * unit.rate, gain);
    const BandFilterKind kind = bandFilterKind(band, shape);
    BandSectionOf<T> forGain;
    BandSectionOf<T> forInverse;
    // The double instantiation uses the mono section designer and S_Sample uses the stereo one.
    // Both take the same kind, frequency, analog rate, Q and gain.
    if constexpr (std::is_same_v<T, double>)
    {
        forGain = designBandSection(kind, frequency, unit.analogRate, q, unitGain);
        forInverse = designBandSection(kind, frequency, unit.analogRate, q, 1.0 / unitGain);
    }
    else
    {
        forGain = designStereoBandSection(kind, frequency, unit.analogRate, q, unitGain);
        forInverse = designStereoBandSection(kind, frequency, unit.analogRate, q, 1.0 / unitGain);
    }
    // Coefficients only: running states carry on through every redesign.
    unit.gainSection[band].section.setCoefficients(forGain.section);
    unit.gainSection[band].analog = forGain.analog;
    unit.inverseSection[band].setCoefficients(forInverse.section);
    unit.inverseAnalog[band] = forInverse.analog;
    // The active section holds the design whose gain is at least 1. For example, unitGain 0.5
    // takes the inverse design made at gain 2.0, while unitGain 1.0 or 3.0 takes forGain.
    unit.activeSection[band].setCoefficients(unitGain >= 1.0 ? forGain.section : forInverse.section);
    unit.gain[band] = unitGain;
    // The saturator's corner is reset to 10 and redesigned on every band redesign, whatever the
    // band's settings are.
    unit.legacySat[band].cornerFrequency = 10.0;
    unit.legacySat[band].design();
    unit.q[band] = q;
}

// Low-frequency group delay of a low shelf in samples.
double shelfDelay(double gain, double frequency, double q)
{
    // With gain 1 the result is 0, and a gain below 1 gives a negative delay. For example, gain 4,
    // frequency 0.01 and q 0.5 give 1 / (2π·0.01·1.414·0.5) ≈ 22.5 samples.
    return (std::sqrt(gain) - 1.0) / (2.0 * M_PI * frequency * std::pow(gain, 0.25) * q);
}

// All-pass whose group delay at 0 Hz is `delay` samples (Q = 0.4); identity when too short.
Biquad alignmentAllpass(double delay)
{
    // w reaches 0.5 once delay ≤ 1/(0.2π) ≈ 1.59 samples, which is the same value as
    // kAlignThreshold. For a delay of 10, w = 1/(4π) ≈ 0.080.
    const double w = 1.0 / (0.4 * M_PI * delay);
    return w >= 0.5 ? Biquad{} : designAllpassSection(w, 0.4);
}

// Moves one lane of a stereo section's memories into a mono section: lane 0 takes the left values
// and any other lane takes the right.
template <typename From, typename To> void copySecondOrderState(To& to, const From& from, int lane)
{
    to.x1 = lane == 0 ? laneLeft(from.x1) : laneRight(from.x1);
    to.x2 = lane == 0 ? laneLeft(from.x2) : laneRight(from.x2);
    to.y1 = lane == 0 ? laneLeft(from.y1) : laneRight(from.y1);
    to.y2 = lane == 0 ? laneLeft(from.y2) : laneRight(from.y2);
}

template <typename From, typename To> void copyFirstOrderState(To& to, const From& from, int lane)
{
    to.x1 = lane == 0 ? laneLeft(from.x1) : laneRight(from.x1);
    to.y1 = lane == 0 ? laneLeft(from.y1) : laneRight(from.y1);
}

// Joins two mono sections' memories into one stereo section, with left in the first lane and right
// in the second.
template <typename Section>
void joinSecondOrderState(SecondOrderSection<S_Sample>& to, const Section& left, const Section& right)
{
    to.x1 = S_Sample(left.x1, right.x1);
    to.x2 = S_Sample(left.x2, right.x2);
    to.y1 = S_Sample(left.y1, right.y1);
    to.y2 = S_Sample(left.y2, right.y2);
}

void joinFirstOrderState(FirstOrderSectionOf<S_Sample>& to, const FirstOrderSection& left,
                         const FirstOrderSection& right)
{
    to.x1 = S_Sample(left.x1, right.x1);
    to.y1 = S_Sample(left.y1, right.y1);
}
} // namespace

// Designs a BandUnit through the shared template. unitE, the linked unit, is designed by calling
// designBand directly.
void TessalyMEngineBase::designUnitBand(BandUnit& unit, int band, int shape, int qIndex, double frequency, double gain,
                                        double unitGain)
{
    designBand(unit, band, shape, qIndex, frequency, gain, unitGain);
}

// Designs the same band in every unit. A takes the left gain, B the right, C the width, and D and
// the linked E the plain gain.
void TessalyMEngineBase::setBand(int band, int shape, int qIndex, double frequency, double gain, double leftGain,
                                 double rightGain, double width)
{
    designUnitBand(unitA, band, shape, qIndex, frequency, gain, leftGain);
    designUnitBand(unitB, band, shape, qIndex, frequency, gain, rightGain);
    designUnitBand(unitC, band, shape, qIndex, frequency, gain, width);
    designUnitBand(unitD, band, shape, qIndex, frequency, gain, gain);
    designBand(unitE, band, shape, qIndex, frequency, gain, gain);

    // This must follow the designs, because linking compares the gains just written to A and B.
    updateLinkState();

    // Only enabled, non-high bands of C whose gain differs from 1 keep the side unit busy. If
    // there are none, sideUnitIdle stays 1.
    unitC.bandOn[band] = uint8_t((bandEnableMask >> band) & 1u);
    sideUnitIdle = 1;
    for (int b = 0; b < BandUnit::kBands; ++b)
        if (unitC.bandOn[b] && ! unitC.highBand[b] && unitC.gain[b] != 1.0)
            sideUnitIdle = 0;

    const uint64_t bit = uint64_t(1) << band;
    // frequency is compared with widenThreshold, which is 300 / rate. At 48 kHz that is 0.00625.
    if (width > 1.0 && widenThreshold <= frequency)
        widenMask |= bit;
    else
        widenMask &= ~bit;

    // Bands 3 and above return here and leave their alignMask bit as it was.
    if (band >= 3)
        return;
    if (shape != 1)
    {
        alignMask &= ~bit;
        return;
    }
    // The low shelves of the two channels delay the low end by different amounts; the channel
    // that lags less gets an all-pass so the stereo image stays put.
    const double tauLeft = shelfDelay(leftGain, frequency, unitA.q[band]);
    const double tauRight = shelfDelay(rightGain, frequency, unitB.q[band]);
    Biquad left;
    Biquad right;
    // For example, tauLeft 5 and tauRight 2 give the right channel a 3-sample all-pass (w ≈
    // 0.265). If the gap is 1.59 samples or less, both filters stay at the default Biquad. Either
    // way the band's align bit is set.
    if (tauRight > tauLeft && tauRight - tauLeft > kAlignThreshold)
        left = alignmentAllpass(tauRight - tauLeft);
    else if (tauLeft > tauRight && tauLeft - tauRight > kAlignThreshold)
        right = alignmentAllpass(tauLeft - tauRight);
    alignLeft[band].setCoefficients(left);
    alignRight[band].setCoefficients(right);
    alignMask |= bit;
}

// Only flags and the mask change here. Callers have to call updateLinkState themselves, as
// applyBandEnabled does.
void TessalyMEngineBase::switchBand(int band, bool on)
{
    const uint8_t value = on ? 1 : 0;
    for (BandUnit* unit : { &unitA, &unitB, &unitC, &unitD })
        unit->bandOn[band] = value;
    unitE.bandOn[band] = value;
    if (on)
        bandEnableMask |= uint64_t(1) << band;
    else
        bandEnableMask &= ~(uint64_t(1) << band);
}

// The units are linked when every enabled band has equal A and B gains, and also when no band is
// enabled. Running state moves only when the link changes. Linking joins A and B into E's two
// lanes and averages the scalar drive and bias smoothers. Unlinking splits E back into A and B,
// and both take the same smoother values.
void TessalyMEngineBase::updateLinkState()
{
    uint8_t link = 1;
    for (int b = 0; b < BandUnit::kBands; ++b)
        if (((bandEnableMask >> b) & 1u) && unitA.gain[b] != unitB.gain[b])
            link = 0;
    if (link == linked)
        return;
    if (link)
    {
        for (int b = 0; b < BandUnit::kBands; ++b)
        {
            joinSecondOrderState(unitE.gainSection[b].section, unitA.gainSection[b].section,
                                 unitB.gainSection[b].section);
            joinSecondOrderState(unitE.inverseSection[b], unitA.inverseSection[b], unitB.inverseSection[b]);
            joinSecondOrderState(unitE.activeSection[b], unitA.activeSection[b], unitB.activeSection[b]);
            auto& e = unitE.legacySat[b];
            const auto& l = unitA.legacySat[b];
            const auto& r = unitB.legacySat[b];
            joinFirstOrderState(e.shapeFilter1, l.shapeFilter1, r.shapeFilter1);
            joinFirstOrderState(e.shapeFilter2, l.shapeFilter2, r.shapeFilter2);
            joinFirstOrderState(e.shapeFilter3, l.shapeFilter3, r.shapeFilter3);
            joinFirstOrderState(e.cornerHighpass, l.cornerHighpass, r.cornerHighpass);
            e.hysteresisInput = S_Sample(l.hysteresisInput, r.hysteresisInput);
            e.hysteresisMemory = S_Sample(l.hysteresisMemory, r.hysteresisMemory);
            e.driveSmoother.x1 = (l.driveSmoother.x1 + r.driveSmoother.x1) * 0.5;
            e.driveSmoother.y1 = (l.driveSmoother.y1 + r.driveSmoother.y1) * 0.5;
            e.biasSmoother.x1 = (l.biasSmoother.x1 + r.biasSmoother.x1) * 0.5;
            e.biasSmoother.y1 = (l.biasSmoother.y1 + r.biasSmoother.y1) * 0.5;
        }
    }
    else
    {
        copyLinkedStateToUnit(unitA, unitE, 0);
        copyLinkedStateToUnit(unitB, unitE, 1);
    }
    linked = link;
}

// Lane 0 takes the left half of each stereo memory and lane 1 the right half. The scalar smoother
// memories are copied unchanged into either unit.
void TessalyMEngineBase::copyLinkedStateToUnit(BandUnit& unit, const LinkedBandUnit& linkedUnit, int lane)
{
    for (int b = 0; b < BandUnit::kBands; ++b)
    {
        copySecondOrderState(unit.gainSection[b].section, linkedUnit.gainSection[b].section, lane);
        copySecondOrderState(unit.inverseSection[b], linkedUnit.inverseSection[b], lane);
        copySecondOrderState(unit.activeSection[b], linkedUnit.activeSection[b], lane);
        auto& to = unit.legacySat[b];
        const auto& from = linkedUnit.legacySat[b];
        copyFirstOrderState(to.shapeFilter1, from.shapeFilter1, lane);
        copyFirstOrderState(to.shapeFilter2, from.shapeFilter2, lane);
        copyFirstOrderState(to.shapeFilter3, from.shapeFilter3, lane);
        copyFirstOrderState(to.cornerHighpass, from.cornerHighpass, lane);
        to.hysteresisInput = lane == 0 ? from.hysteresisInput.left() : from.hysteresisInput.right();
        to.hysteresisMemory = lane == 0 ? from.hysteresisMemory.left() : from.hysteresisMemory.right();
        to.driveSmoother.x1 = from.driveSmoother.x1;
        to.driveSmoother.y1 = from.driveSmoother.y1;
        to.biasSmoother.x1 = from.biasSmoother.x1;
        to.biasSmoother.y1 = from.biasSmoother.y1;
    }
}

void TessalyMEngineBase::setUnitsSampleRate(double rate)
{
    for (BandUnit* unit : { &unitA, &unitB, &unitC, &unitD })
        unit->setRate(rate);
    unitE.setRate(rate);
    widenDelay.setLength(0, rate, 0.015);
    designFirstOrderLowpass(widenLowpass, 10000.0, rate);
    designComplementaryHighpass(widenHighpass, 80.0, rate);
    // widenThreshold is expressed as a fraction of the rate, the same scale as the frequency that
    // setBand compares with it.
    widenThreshold = 300.0 / rate;
}

void TessalyMEngineBase::getUnitResponse(const BandUnit& unit, const ResponseGrid& grid, Response& out, bool analog)
{
    // out takes the grid's size, and each point is evaluated on its own through responseAt.
    out.resize(grid.points.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = unit.responseAt(grid.points[i], grid.omegas[i], analog);
}

template <typename T> void applyBandEnabled(TessalyMEngine<T>& engine, int band, bool on)
{
    engine.switchBand(band, on);
    // A change in the enabled bands can change which gains the link check compares, so the link is
    // recomputed. Auto gain waits while deferUpdates is set.
    engine.updateLinkState();
    if (! engine.deferUpdates)
        engine.updateAutoGain();
}

template <typename T> void applyBand(TessalyMEngine<T>& engine, int band, const BandParams& params)
{
    const double gain = params.gain;
    // The left and right gains keep left² + right² = 2·gain². Balance 1 gives both channels the
    // plain gain. Balance 2 gives b4 = 16, so left ≈ 0.343·gain and right ≈ 1.372·gain.
    const double b4 = params.balance * params.balance * params.balance * params.balance;
    const double leftGain = gain * std::sqrt(2.0 / (b4 + 1.0));
    const double rightGain = gain * std::sqrt(2.0 / (1.0 / b4 + 1.0));
    // In sumDiffMode the width is divided by the gain. For example, width 2 with gain 4 gives C a
    // gain of 0.5.
    const double sideWidth = engine.sumDiffMode ? params.width / gain : params.width;
    engine.setBand(band, int(params.shape), int(params.qIndex), params.frequency, gain, leftGain, rightGain, sideWidth);
    if (! engine.deferUpdates)
        engine.updateAutoGain();
}

template void applyBandEnabled<double>(TessalyMEngine<double>&, int, bool);
template void applyBandEnabled<S_Sample>(TessalyMEngine<S_Sample>&, int, bool);
template void applyBand<double>(TessalyMEngine<double>&, int, const BandParams&);
template void applyBand<S_Sample>(TessalyMEngine<S_Sample>&, int, const BandParams&);
} // namespace orv
