#pragma once
// Lies in no layer: src/ itself.
struct Loose
{
};
