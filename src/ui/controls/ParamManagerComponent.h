#pragma once

#include "params/Parameter.h"

namespace orv
{
// Marks a control as bound to one parameter of the processor's list, so the editor can find
// which parameter any control stands for with a dynamic cast.
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;

    // Binds the control; index is the parameter's position in the processor's list.
    virtual void setParameter(Parameter* newParameter, int index)
    {
        parameter = newParameter;
        parameterIndex = index;
    }

    Parameter* parameter = nullptr;
    int parameterIndex = -1;
};
} // namespace orv
