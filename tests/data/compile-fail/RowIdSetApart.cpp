// Must not compile: a row whose id is set apart from its member, so tools would find the control
// by a name the window does not give it. Built only by the test that expects the refusal.
#include "ui/product/ProductControl.cpp"

namespace orv
{
namespace
{
[[maybe_unused]] constexpr Row kRenamed = Making{}.with<&Row::id>("anotherName");
} // namespace
} // namespace orv
