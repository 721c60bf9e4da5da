#pragma once

namespace qxdental {

// Which size of a blank a query means; this model keeps one size for all.
enum class eBlankGeometrySizeType : int { nominal = 0, effective = 1 };

} // namespace qxdental
