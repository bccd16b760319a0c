/*
 * Designs and runs the center filter as a cascade of up to five second-order sections, each built
 * from a per-type list of peaks, shelves or tilts. design turns the linear amount into dB, fills
 * that list for the chosen type, sizes both vectors to its length and designs each section at the
 * current rate with its analog counterpart beside it. process runs the sections in place, and the
 * two response methods evaluate the digital cascade and the stored analog one. Set rate before
 * design, because changing it later redesigns nothing.
 */
#include "dsp/stages/CenterFilterStage.h"

#include <cmath>

#include "dsp/filters/FilterResponse.h"

namespace orv
{
namespace
{
enum class Kind
{
    Peak,
    LowShelf,
    HighShelf,
    Tilt
};

struct SectionSpec
{
    Kind kind;
    double frequency;
    double q;
    double gainDb; // for Tilt: unused, the tilt factor is passed apart
};

// Designs one section at `rate`. For Tilt, `tilt` is the factor T (gain T at 0 Hz, 1/T at the top).
template <typename T>
void designSection(SecondOrderSection<T>& section, AnalogSection& analog, const SectionSpec& spec, double rate,
                   double tilt)
{
    const double f = spec.frequency;
    // kappa = cot(π·f/rate) prewarps the bilinear transform so that f lands exactly on the analog
    // corner; for f = rate/4, kappa = 1. A frequency at or above half the rate takes kappa 0.
    const double kappa = 2.0 * M_PI * f / rate < M_PI ? 1.0 / std::tan(M_PI * f / rate) : 0.0;
    const double k2 = kappa * kappa;
    const double q = spec.q;
    const double w = 2.0 * M_PI * f;
    const double w2 = w * w;
    switch (spec.kind)
    {
        case Kind::Peak:
        {
            // A is the square root of the linear gain. At f the section gives A², so 6 dB gives A
            // ≈ 1.41 and a peak of about 2.
            const double A = std::pow(10.0, spec.gainDb / 40.0);
            const double den = k2 + kappa / (A * q) + 1.0;
            section.setCoefficients((k2 + kappa * A / q + 1.0) / den, 2.0 * (1.0 - k2) / den,
                                    (k2 - kappa * A / q + 1.0) / den, -2.0 * (1.0 - k2) / den,
                                    -(k2 - kappa / (A * q) + 1.0) / den);
            analog = AnalogSection{ 1.0 / w2, (A / q) / w, 1.0, 1.0 / w2, 1.0 / (A * q * w), 1.0 };
            break;
        }
        case Kind::LowShelf:
        {
            // Low shelf: gain A² at 0 Hz, falling to 1 at half the rate.
            const double A = std::pow(10.0, spec.gainDb / 40.0);
            const double sa = std::sqrt(A);
            const double den = A * k2 + sa * kappa / q + 1.0;
            section.setCoefficients(A * (A + k2 + sa * kappa / q) / den, 2.0 * A * (A - k2) / den,
                                    A * (A + k2 - sa * kappa / q) / den, -2.0 * (1.0 - A * k2) / den,
                                    -(A * k2 - sa * kappa / q + 1.0) / den);
            analog = AnalogSection{ A * A / w2, A * sa / (q * w), A * A, A / w2, sa / (q * w), 1.0 };
            break;
        }
        case Kind::HighShelf:
        {
            // The mirror of the low shelf: 1 at 0 Hz, A² at half the rate.
            const double A = std::pow(10.0, spec.gainDb / 40.0);
            const double sa = std::sqrt(A);
            const double den = A + k2 + sa * kappa / q;
            section.setCoefficients(A * (1.0 + A * k2 + sa * kappa / q) / den, 2.0 * A * (1.0 - A * k2) / den,
                                    A * (1.0 + A * k2 - sa * kappa / q) / den, -2.0 * (A - k2) / den,
                                    -(A + k2 - sa * kappa / q) / den);
            analog = AnalogSection{ A * A / w2, A * sa / (q * w), A, 1.0 / w2, sa / (q * w), A };
            break;
        }
        case Kind::Tilt:
        {
            // With T = 1 numerator and denominator coincide and the section passes its input
            // unchanged.
            const double st = std::sqrt(tilt);
            const double den = tilt * k2 + st * kappa / q + 1.0;
            section.setCoefficients((tilt + k2 + st * kappa / q) / den, 2.0 * (tilt - k2) / den,
                                    (tilt + k2 - st * kappa / q) / den, -2.0 * (1.0 - tilt * k2) / den,
                                    -(tilt * k2 - st * kappa / q + 1.0) / den);
            analog = AnalogSection{ 1.0 / w2, st / (q * w), tilt, tilt / w2, st / (q * w), 1.0 };
            break;
        }
    }
}
} // namespace

template <typename T> CenterFilterStage<T>::CenterFilterStage() : sections(1), analog(1)
{
    sections.reserve(kMaxSections);
    analog.reserve(kMaxSections);
}

template <typename T> void CenterFilterStage<T>::design(int type, double amount)
{
    if (type < 0 || type > 2)
        return;
    // amount 1 gives 0 dB, which makes every section of every type unity; amount 2 gives about
    // 6.02 dB.
    const double db = 20.0 * std::log10(amount);
    SectionSpec specs[kMaxSections];
    int n = 0;
    double tilt = 1.0;
    switch (type)
    {
        case 0:
            // Three tilts from -dB/2 to +dB/2 each: together -1.5·dB at the bottom, +1.5·dB at the top.
            tilt = std::pow(amount, -0.5);
            specs[0] = { Kind::Tilt, 65.0, 0.428762, 0.0 };
            specs[1] = { Kind::Tilt, 650.0, 0.428762, 0.0 };
            specs[2] = { Kind::Tilt, 6500.0, 0.428762, 0.0 };
            n = 3;
            break;
        case 1:
            // amount 0.5 (db ≈ −6.02) takes this branch: +1.5 dB at 50 Hz, −4.5 at 100 Hz, −1.5 at
            // 450 Hz, −4.0 at 4.5 kHz, and a +1.5 dB high shelf at 10 kHz.
            if (db <= 0.0)
            {
                specs[0] = { Kind::Peak, 50.0, 0.71, -db / 4.0 };
                specs[1] = { Kind::Peak, 100.0, 1.0, 0.75 * db };
                specs[2] = { Kind::Peak, 450.0, 0.4, 0.25 * db };
                specs[3] = { Kind::Peak, 4500.0, 0.4, (2.0 / 3.0) * db };
                specs[4] = { Kind::HighShelf, 10000.0, 0.71, -db / 4.0 };
                n = 5;
            }
            else
            {
                // amount 2 gives a −0.75 dB low shelf at 50 Hz, +6.02 dB at 80 Hz, +0.75 at 450 Hz
                // and +6.02 at 3 kHz.
                specs[0] = { Kind::LowShelf, 50.0, 0.71, -db / 8.0 };
                specs[1] = { Kind::Peak, 80.0, 0.71, db };
                specs[2] = { Kind::Peak, 450.0, 0.4, db / 8.0 };
                specs[3] = { Kind::Peak, 3000.0, 0.3, db };
                n = 4;
            }
            break;
        default:
            // For amount 2 these peaks come to about 2.05, 5.91 and 1.11 dB.
            specs[0] = { Kind::Peak, 95.001012, 0.404195, 1.359725 * db / 4.0 };
            specs[1] = { Kind::Peak, 1910.201404, 0.106309, 3.92864 * db / 4.0 };
            specs[2] = { Kind::Peak, 6033.288428, 0.337001, 0.734799 * db / 4.0 };
            n = 3;
            break;
    }
    // analog always takes n entries, sections only when count changes; both then hold n, so the
    // two responses cover the same cascade.
    analog.resize(static_cast<size_t>(n));
    if (count != n)
    {
        sections.resize(static_cast<size_t>(n));
        count = n;
    }
    // tilt matters only to Tilt sections and stays 1 for the other types.
    for (int i = 0; i < n; ++i)
        designSection(sections[static_cast<size_t>(i)], analog[static_cast<size_t>(i)], specs[i], rate, tilt);
}

template <typename T> void CenterFilterStage<T>::process(SampleBlock<T>& block)
{
    // The block passes the sections in spec order, in place.
    for (int s = 0; s < count; ++s)
        sections[static_cast<size_t>(s)].run(block.frames, block.count);
}

template <typename T> void CenterFilterStage<T>::clearState()
{
    for (auto& s : sections)
        s.clearState();
}

template <typename T> std::complex<double> CenterFilterStage<T>::digitalResponseAt(std::complex<double> u) const
{
    return cascadeResponseAt(sections.data(), count, u);
}

template <typename T> std::complex<double> CenterFilterStage<T>::analogResponseAt(double omega) const
{
    return analogCascadeResponseAt(analog.data(), static_cast<int>(analog.size()), omega);
}

// Built for one-lane double blocks and two-lane S_Sample blocks.
template struct CenterFilterStage<double>;
template struct CenterFilterStage<S_Sample>;
} // namespace orv
