/*
 * Builds the phase network's all-pass sections: designAllpassSection makes one bilinear all-pass,
 * design fills the cascade from it at two corners, and clearState zeroes the histories.
 */
#include "dsp/filters/AllpassCascade.h"

#include <cmath>

namespace orv
{
Biquad designAllpassSection(double fraction, double q)
{
    Biquad s;
    // The negated test also sends NaN to the identity.
    if (! (fraction < 0.5))
        return s;
    const double w = 2.0 * M_PI * fraction;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    // The denominator terms are negated for the added-sign convention. The numerator is the
    // denominator reversed, which holds the magnitude at 1.
    s.setCoefficients((1.0 - alpha) / (1.0 + alpha), -2.0 * c / (1.0 + alpha), 1.0, 2.0 * c / (1.0 + alpha),
                      -(1.0 - alpha) / (1.0 + alpha));
    return s;
}

template <typename T> AllpassCascade<T>::AllpassCascade() : sections(5) { sections.reserve(kSections); }

template <typename T> void AllpassCascade<T>::design(double highPassCorner, double lowCorner)
{
    // Growing to kSections adds a section with zero state, and count then covers every section.
    sections.resize(kSections);
    count = kSections;
    for (int i = 0; i < kSections; ++i)
    {
        const Biquad s =
            i < 3 ? designAllpassSection(highPassCorner, std::sqrt(3.0)) : designAllpassSection(lowCorner, 0.5);
        sections[static_cast<size_t>(i)].setCoefficients(s);
    }
}

template <typename T> void AllpassCascade<T>::clearState()
{
    for (auto& s : sections)
        s.clearState();
}

template struct AllpassCascade<double>;
template struct AllpassCascade<S_Sample>;
} // namespace orv
