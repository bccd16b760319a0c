#pragma once

// The links of an Ogg Vorbis file, read with libvorbisfile. A file may chain streams one after
// the other (joined files, a saved radio stream), and each link may have a channel count and a
// rate of its own; the framework's reader decodes the whole chain as the first link's format, and
// wrote past its buffers where a later link has fewer channels. What is analysed is the part of
// the chain that keeps the first link's format.

#include <juce_core/juce_core.h>

namespace orv
{
class OggChain
{
public:
    // False when libvorbisfile cannot open the stream as a seekable Ogg Vorbis stream. Leaves the
    // stream at its start.
    bool scan(juce::InputStream& stream);

    int links = 0;
    int channels = 0; // of the first link
    double rate = 0.0;
    // Where the first link of another channel count or rate begins (its first byte, and the
    // frames of the links before it) and its format; -1 when every link has the first's.
    juce::int64 changeOffset = -1;
    juce::int64 framesBeforeChange = -1;
    int changedChannels = 0;
    double changedRate = 0.0;
};
} // namespace orv
