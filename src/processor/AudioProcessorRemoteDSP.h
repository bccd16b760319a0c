#pragma once

namespace orv
{
// Marks an object that can serve a processor's data to a peer elsewhere. It carries no data and
// no code; DataInterface is its one implementation.
class AudioProcessorRemoteDSP
{
public:
    virtual ~AudioProcessorRemoteDSP() = default;
};
} // namespace orv
