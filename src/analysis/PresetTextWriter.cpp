/*
 * Formats with the classic locale, fixed notation and two decimals, so 2.5 gives "2.50".
 */
#include "analysis/PresetTextWriter.h"

#include <locale>
#include <sstream>

namespace orv
{
std::string PresetTextWriter::fixed2(double value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed);
    s.precision(2);
    s << value;
    return s.str();
}
} // namespace orv
