#pragma once
// The size of a record as its layout function lists it, for the tests that
// hold a layout against the record size of its file.

#include <cstddef>

#include "FieldCodec.h"

template <class Record, class Layout>
std::size_t layoutSize(Layout layout) {
    Record record;
    FieldSizer sizer;
    layout(sizer, record);
    return sizer.bytes();
}
