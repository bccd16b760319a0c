/*
 * Helpers the operation tests share: a parser for attribute text, readers that give NaN or
 * "<missing>" for absent names, the standard grid, converters from curves to frequency lists and
 * match points, and a default request.
 */
#pragma once

// Curves and text readers shared by the smart-operation tests.

#include <cmath>
#include <cstdlib>
#include <map>
#include <cctype>
#include <string>
#include <vector>

#include "analysis/BandLimitEstimate.h"
#include "dsp/analyser/LearnCurve.h"
#include "analysis/MatchPoint.h"
#include "analysis/OperationRequest.h"
#include "common/CurveFixtures.h"

namespace optest
{
using namespace orv;

// The attributes of a preset text, name to value; blanks around "=" allowed.
inline std::map<std::string, std::string> attributes(const std::string& text)
{
    // For each '=', steps back over blanks and then over letters, digits and underscores to find
    // the name, and takes the text between the next two quotes as the value; a repeated name keeps
    // its last value.
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while ((pos = text.find('=', pos)) != std::string::npos)
    {
        size_t nameEnd = pos;
        while (nameEnd > 0 && text[nameEnd - 1] == ' ')
            --nameEnd;
        size_t nameStart = nameEnd;
        while (nameStart > 0
               && (std::isalnum(static_cast<unsigned char>(text[nameStart - 1])) || text[nameStart - 1] == '_'))
            --nameStart;
        const size_t open = text.find('"', pos);
        // With no opening quote close is npos too, and parsing stops at that '='.
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos)
            break;
        out[text.substr(nameStart, nameEnd - nameStart)] = text.substr(open + 1, close - open - 1);
        // Resuming after the closing quote keeps an '=' inside a value from being read as a new
        // attribute.
        pos = close + 1;
    }
    return out;
}

inline double number(const std::map<std::string, std::string>& a, const std::string& name)
{
    const auto it = a.find(name);
    // NaN for an absent name makes EXPECT_NEAR fail and EXPECT_EQ compare unequal.
    return it == a.end() ? std::nan("") : std::strtod(it->second.c_str(), nullptr);
}

inline std::string text(const std::map<std::string, std::string>& a, const std::string& name)
{
    const auto it = a.find(name);
    return it == a.end() ? std::string("<missing>") : it->second;
}

inline const std::vector<double>& grid() { return LearnCurve::gridFrequencies(); }

using curvefixture::curveOf;

inline std::vector<FrequencyLevel> listOf(const LearnCurve& c)
{
    std::vector<FrequencyLevel> out;
    // Takes only each point's value, paired with its grid frequency.
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        out.push_back({ grid()[size_t(k)], c[k].value });
    return out;
}

inline std::vector<MatchPoint> pointsOf(const LearnCurve& learned, const LearnCurve& reference)
{
    std::vector<MatchPoint> out;
    // One MatchPoint per grid point, holding the frequency and both full points.
    for (int k = 0; k < LearnCurve::kPoints; ++k)
        out.push_back({ grid()[size_t(k)], learned[k], reference[k] });
    return out;
}

// A request over 20 Hz to 20 kHz with the given amount and every band and CF a target.
inline OperationRequest request(double amount, bool cf = false)
{
    OperationRequest r;
    r[OperationRequest::lowestHz] = 20.0;
    r[OperationRequest::highestHz] = 20000.0;
    r[OperationRequest::amount] = amount;
    // Fields firstBand to firstBand + 5 are the six band targets.
    for (int b = 0; b < 6; ++b)
        r[OperationRequest::firstBand + b] = 1.0;
    r[OperationRequest::centerFilter] = cf ? 1.0 : 0.0;
    return r;
}
} // namespace optest
