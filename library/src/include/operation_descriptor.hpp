// The record behind the public mireloOperationDescriptor_t handle and the
// enumeration of operation kinds. Included through data_types.hpp.
#ifndef MIRELO_LIBRARY_OPERATION_DESCRIPTOR_HPP
#define MIRELO_LIBRARY_OPERATION_DESCRIPTOR_HPP

#endif // MIRELO_LIBRARY_OPERATION_DESCRIPTOR_HPP
