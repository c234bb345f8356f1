/*
 * Defines the deleters and the layout-name function that common.hpp declares; the device deleter
 * routes nuvFree's status through MIRELO_CHECK_NUV_ERROR.
 */
#include "common.hpp"

#include <new>

#include "nuv_check.hpp"

namespace mirelo {

void DeviceDeleter::operator()(void *ptr) const { MIRELO_CHECK_NUV_ERROR(nuvFree(ptr)); }

void HostDeleter::operator()(void *ptr) const { ::operator delete(ptr); }

std::string nuvMemoryLayoutToString(mireloMemoryLayout_t layout) {
  switch (layout) {
  case MIRELO_MEMORY_LAYOUT_DEFAULT:
    return "MIRELO_MEMORY_LAYOUT_DEFAULT";
  case MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR:
    return "MIRELO_MEMORY_LAYOUT_COLUMN_MAJOR";
  case MIRELO_MEMORY_LAYOUT_ROW_MAJOR:
    return "MIRELO_MEMORY_LAYOUT_ROW_MAJOR";
  // MIRELO_MEMORY_LAYOUT_OTHER (3) and any value cast in from outside the enumeration both land
  // here and get the OTHER name.
  default:
    return "MIRELO_MEMORY_LAYOUT_OTHER";
  }
}

} // namespace mirelo
