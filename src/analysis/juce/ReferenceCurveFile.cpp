/*
 * Reads and writes reference curves as XML files of Entry elements, and ties them to the
 * controller's data. write formats each point with formatNumber and hands the whole text to
 * AtomicFileWriter. read parses through SafeXml, checks each entry's frequency against the given
 * frequencies or the grid, and copies into out only when every entry passes. The cache functions
 * put the audio file's name in a root attribute and use readCacheMark to tell a cache from a
 * user's file before replacing or loading it. Saving and loading the reference hold the data's
 * reference lock around getReference or setReference.
 */
#include "analysis/juce/ReferenceCurveFile.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "params/AtomicFileWriter.h"
#include "params/RegularFileInputStream.h"
#include "params/SafeXml.h"

namespace orv
{
namespace
{
const std::vector<double>& frequenciesOrGrid(const std::vector<double>& frequencies)
{
    // write and read index the result from 0 to kPoints-1, so any shorter vector, an empty one
    // included, falls back to the grid.
    return frequencies.size() >= std::size_t(LearnCurve::kPoints) ? frequencies : LearnCurve::gridFrequencies();
}

std::unique_ptr<juce::XmlElement> parseReferenceFile(const juce::File& file)
{
    // Checked before the framework's parser sees it (invalid UTF-8, hostile markup, nesting);
    // a reference file holds 50 short entries, so a megabyte leaves room for any editor's
    // formatting.
    std::unique_ptr<juce::XmlElement> root = orv::SafeXml::parseFile(file, orv::XmlLimits{ 1024u * 1024u, 16, 10000 });
    // Well-formed XML under any other root tag is rejected the same way as unparsable text.
    if (root == nullptr || ! root->hasTagName("Reference"))
        return nullptr;
    return root;
}

// A level as a curve holds it: a number, and none that damaged data (a render that failed,
// an edit gone wrong) leaves, which would throw off every fit against the reference.
bool parseLevel(const juce::String& text, double& out)
{
    double level = 0.0;
    // The level must first pass parseNumber, so it is finite with no trailing text, and then the
    // plausibility check. On failure out is left untouched.
    if (! orv::ReferenceCurveFile::parseNumber(text, level) || ! LearnCurvePoint::isPlausibleLevel(level))
        return false;
    out = level;
    return true;
}
} // namespace

juce::String ReferenceCurveFile::formatNumber(double value)
{
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point whatever the global locale is, so 0.5 is
    // always written "0.5" and never "0,5".
    out.imbue(std::locale::classic());
    // With the default float field this gives %g output, so 1234567.0 becomes "1.23457e+06".
    out.precision(6);
    out << value;
    return juce::String(out.str());
}

bool ReferenceCurveFile::parseNumber(const juce::String& text, double& out)
{
    // Surrounding whitespace is trimmed first, so " 12 " is accepted.
    std::istringstream in(text.trim().toStdString());
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail() || ! std::isfinite(value))
        return false;
    in >> std::ws;
    // Any leftover text rejects the whole string, so "12abc" stops after 12 with "abc" still
    // unread.
    if (! in.eof())
        return false;
    out = value;
    return true;
}

bool ReferenceCurveFile::write(const juce::File& file, const LearnCurve& curve, const std::vector<double>& frequencies,
                               const juce::String& cacheOfAudioFile)
{
    const std::vector<double>& f = frequenciesOrGrid(frequencies);
    juce::XmlElement root("Reference");
    // Only cache writes pass a name. Files the user saves carry no attribute, so readCacheMark
    // reports them as no cache.
    if (cacheOfAudioFile.isNotEmpty())
        root.setAttribute(kCacheAttribute, cacheOfAudioFile);
    for (int k = 0; k < LearnCurve::kPoints; ++k)
    {
        const LearnCurvePoint& p = curve[k];
        juce::XmlElement* entry = root.createNewChildElement("Entry");
        entry->setAttribute("freq", formatNumber(f[std::size_t(k)]));
        entry->setAttribute("value", formatNumber(p.value));
        // Only stereo points store the three extra levels. read rebuilds a point without them
        // through monoPoint.
        if (p.mono == 0)
        {
            entry->setAttribute("value1", formatNumber(p.value1));
            entry->setAttribute("value2", formatNumber(p.value2));
            entry->setAttribute("value3", formatNumber(p.value3));
        }
    }
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 255;
    format.newLineChars = "\r\n";
    return orv::AtomicFileWriter::writeText(file, root.toString(format));
}

// Writes without the cache attribute.
bool writeLearnCurveFile(const juce::File& file, const LearnCurve& curve, const std::vector<double>& frequencies)
{
    return ReferenceCurveFile::write(file, curve, frequencies);
}

bool ReferenceCurveFile::read(const juce::File& file, const std::vector<double>& frequencies, LearnCurve& out,
                              juce::String& error)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        error = "File doesn't exist";
        return false;
    }
    // A named pipe or a device is no file of points, whatever it would give: said as such, not
    // as a file of the wrong format.
    if (! RegularFileInputStream::isRegularFile(file))
    {
        error = "File is not a regular file";
        return false;
    }
    const std::vector<double>& f = frequenciesOrGrid(frequencies);
    // Null here covers an unreadable file, one over the size, depth or count limits, and a wrong
    // root tag.
    const std::unique_ptr<juce::XmlElement> root = parseReferenceFile(file);
    if (root == nullptr)
    {
        error = "Invalid file format";
        return false;
    }

    // Parsed into a copy so that a bad entry cannot leave a half-replaced reference behind.
    LearnCurve curve;
    int accepted = 0;
    for (const juce::XmlElement* entry : root->getChildIterator())
    {
        // Entries after the first kPoints are ignored rather than treated as errors.
        if (accepted >= LearnCurve::kPoints)
            break;
        // Other child elements are skipped and do not count toward the point numbers.
        if (! entry->hasTagName("Entry"))
            continue;
        if (! entry->hasAttribute("freq") || ! entry->hasAttribute("value"))
        {
            error = "No frequency/value attributes";
            return false;
        }
        const juce::String pointNumber = juce::String(accepted + 1);
        double frequency = 0.0;
        LearnCurvePoint p;
        if (! parseNumber(entry->getStringAttribute("freq"), frequency)
            || ! parseLevel(entry->getStringAttribute("value"), p.value))
        {
            error = "Invalid number for point #" + pointNumber;
            return false;
        }
        const double expected = f[std::size_t(accepted)];
        // The 0.1 tolerance absorbs the rounding of 6 significant digits. A grid frequency of
        // 12345.67 is written as 12345.7, which is off by 0.03 and still passes.
        if (std::fabs(frequency - expected) > 0.1)
        {
            error = "Frequency value of " + formatNumber(expected) + " expected for point #" + pointNumber;
            return false;
        }
        // All three attributes are needed. An entry with only one or two of them is read as mono,
        // and those attributes are ignored.
        if (entry->hasAttribute("value1") && entry->hasAttribute("value2") && entry->hasAttribute("value3"))
        {
            if (! parseLevel(entry->getStringAttribute("value1"), p.value1)
                || ! parseLevel(entry->getStringAttribute("value2"), p.value2)
                || ! parseLevel(entry->getStringAttribute("value3"), p.value3))
            {
                error = "Invalid number for point #" + pointNumber;
                return false;
            }
            p.mono = 0;
        }
        else
        {
            p = LearnCurvePoint::monoPoint(p.value);
        }
        curve[accepted++] = p;
    }
    // For example, a file with 30 entries fills points 30 to kPoints-1 with mono -200 points.
    for (int k = accepted; k < LearnCurve::kPoints; ++k)
        curve[k] = LearnCurvePoint::monoPoint(-200.0);
    // This is the only write to out, so every error return leaves the caller's curve as it was.
    out = curve;
    return true;
}

bool ReferenceCurveFile::readCacheMark(const juce::File& file, juce::String& audioFileName)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;
    const std::unique_ptr<juce::XmlElement> root = parseReferenceFile(file);
    if (root == nullptr || ! root->hasAttribute(kCacheAttribute))
        return false;
    audioFileName = root->getStringAttribute(kCacheAttribute);
    // An empty attribute counts as no mark.
    return audioFileName.isNotEmpty();
}

bool ReferenceCurveFile::saveReferenceAsCache(const LearnControllerData& data, const juce::File& cacheFile,
                                              const juce::File& audioFile, const std::vector<double>& frequencies)
{
    const juce::String audioName = audioFile.getFileName();
    if (audioName.isEmpty() || cacheFile.isDirectory())
        return false;
    juce::String cachedName;
    // An existing file at the path must already be a cache, made from any audio file. A user's
    // reference saved there is never overwritten.
    if (cacheFile.exists() && ! readCacheMark(cacheFile, cachedName))
        return false;
    // The lock spans both getReference and the file write.
    std::lock_guard<std::recursive_mutex> guard(data.referenceLock());
    LearnCurve curve;
    return data.getReference(curve) && write(cacheFile, curve, frequencies, audioName);
}

bool ReferenceCurveFile::loadReferenceFromCache(LearnControllerData& data, const juce::File& cacheFile,
                                                const juce::File& audioFile, const std::vector<double>& frequencies,
                                                juce::String& error)
{
    juce::String cachedName;
    // A missing file, a non-cache or a different audio name returns false without setting error.
    if (! readCacheMark(cacheFile, cachedName) || cachedName != audioFile.getFileName())
        return false;
    return loadReference(data, cacheFile, frequencies, error);
}

bool ReferenceCurveFile::saveReference(const LearnControllerData& data, const juce::File& file,
                                       const std::vector<double>& frequencies)
{
    std::lock_guard<std::recursive_mutex> guard(data.referenceLock());
    LearnCurve curve;
    return data.getReference(curve) && write(file, curve, frequencies);
}

bool ReferenceCurveFile::saveLearnedInput(const LearnControllerData& data, const juce::File& file,
                                          const std::vector<double>& frequencies)
{
    LearnCurve curve;
    // No reference lock is taken for the learned input.
    return data.getUsableLearnedInput(curve) && write(file, curve, frequencies);
}

bool ReferenceCurveFile::loadReference(LearnControllerData& data, const juce::File& file,
                                       const std::vector<double>& frequencies, juce::String& error)
{
    // The lock is held across the read and setReference. A failed read returns before
    // setReference, so the reference stays as it was.
    std::lock_guard<std::recursive_mutex> guard(data.referenceLock());
    LearnCurve curve;
    if (! read(file, frequencies, curve, error))
        return false;
    data.setReference(curve, true);
    return true;
}
} // namespace orv
