/*
 * Allocates and frees an analyser frame's three aligned sample buffers and its transform.
 */
#include "dsp/analyser/AnalyserFrame.h"

#include "dsp/AlignedMemory.h"

namespace orv
{
bool AnalyserFrame::setSize(uint32_t n)
{
    release();
    size = n;
    fillPosition = 0;
    if (! fft.setSize(n))
        return false;
    input = alignedArray<float>(n, 64);
    output = alignedArray<float>(n, 64);
    work = alignedArray<float>(n, 64);
    // A partial allocation is undone whole, so ready() stays false and push takes no samples.
    if (input == nullptr || output == nullptr || work == nullptr)
    {
        release();
        return false;
    }
    return true;
}

void AnalyserFrame::release()
{
    alignedFree(input);
    alignedFree(output);
    alignedFree(work);
    input = output = work = nullptr;
    fft.release();
    fillPosition = 0;
}
} // namespace orv
