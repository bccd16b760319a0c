#pragma once
// A folder the rank lists do not name.
