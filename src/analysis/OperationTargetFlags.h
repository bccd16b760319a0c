#pragma once

// Which parts of the equaliser an operation may set: bands 1 to 6, the center filter, the
// high-pass, the low-pass, and whether the stereo balance and width are fitted.

#include "analysis/OperationRequest.h"

namespace orv
{
struct OperationTargetFlags
{
    bool bands[6] = {};
    bool centerFilter = false;
    bool highPass = false;
    bool lowPass = false;
    bool pan = false;
    bool width = false;

    static OperationTargetFlags fromRequest(const OperationRequest& r)
    {
        OperationTargetFlags f;
        for (int b = 0; b < 6; ++b)
            f.bands[b] = r[OperationRequest::firstBand + b] != 0.0;
        f.centerFilter = r[OperationRequest::centerFilter] != 0.0;
        f.highPass = r[OperationRequest::highPass] != 0.0;
        f.lowPass = r[OperationRequest::lowPass] != 0.0;
        f.pan = r[OperationRequest::pan] != 0.0;
        f.width = r[OperationRequest::width] != 0.0;
        return f;
    }

    int bandCount() const
    {
        int n = 0;
        for (bool b : bands)
            n += b ? 1 : 0;
        return n;
    }
};
} // namespace orv
