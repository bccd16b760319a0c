#include "analysis/juce/OggChain.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

namespace orv
{
namespace
{
size_t readCallback(void* into, size_t size, size_t count, void* source)
{
    if (size == 0)
        return 0;
    const size_t bytes = size * count;
    const int done = static_cast<juce::InputStream*>(source)->read(into, int(std::min<size_t>(bytes, 1 << 30)));
    return done > 0 ? size_t(done) / size : 0;
}

int seekCallback(void* source, ogg_int64_t offset, int whence)
{
    auto* in = static_cast<juce::InputStream*>(source);
    if (whence == SEEK_CUR)
        offset += in->getPosition();
    else if (whence == SEEK_END)
        offset += in->getTotalLength();
    return offset >= 0 && in->setPosition(offset) ? 0 : -1;
}

long tellCallback(void* source) { return long(static_cast<juce::InputStream*>(source)->getPosition()); }
} // namespace

bool OggChain::scan(juce::InputStream& stream)
{
    stream.setPosition(0);
    OggVorbis_File file;
    const ov_callbacks callbacks = { readCallback, seekCallback, nullptr, tellCallback };
    if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0)
    {
        stream.setPosition(0);
        return false;
    }
    bool opened = ov_seekable(&file) != 0;
    links = opened ? int(ov_streams(&file)) : 0;
    const vorbis_info* first = opened ? ov_info(&file, 0) : nullptr;
    opened = opened && links > 0 && first != nullptr;
    if (opened)
    {
        channels = first->channels;
        rate = double(first->rate);
        juce::int64 frames = 0;
        for (int link = 1; link < links; ++link)
        {
            frames += std::max<juce::int64>(0, juce::int64(ov_pcm_total(&file, link - 1)));
            const vorbis_info* info = ov_info(&file, link);
            if (info == nullptr || info->channels != first->channels || info->rate != first->rate)
            {
                changeOffset = juce::int64(file.offsets[link]);
                framesBeforeChange = frames;
                changedChannels = info != nullptr ? info->channels : 0;
                changedRate = info != nullptr ? double(info->rate) : 0.0;
                break;
            }
        }
    }
    ov_clear(&file);
    stream.setPosition(0);
    return opened;
}
} // namespace orv
