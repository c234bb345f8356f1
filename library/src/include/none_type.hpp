// The data type that stands for an absent tensor. Kept apart from the other
// data-type utilities so that code which only spells it (the YAML records)
// does not pull in the kernel framework's element types.
#ifndef MIRELO_LIBRARY_NONE_TYPE_HPP
#define MIRELO_LIBRARY_NONE_TYPE_HPP

#include "mirelo_types.h"

namespace mirelo {

// No enumerator of mireloDataType_t has this value.
const mireloDataType_t NONE_TYPE = static_cast<mireloDataType_t>(31);

} // namespace mirelo

#endif // MIRELO_LIBRARY_NONE_TYPE_HPP
