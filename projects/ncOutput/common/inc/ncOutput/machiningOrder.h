// The machining-order file: the run described as an order (user, time, product, post-processor,
// fixture, blanks, tools) in "<output name>.xml" beside the NC files.
#pragma once
#include "ncOutput/runView.h"
#include "qx/datetime.h"
#include "qx/xml.h"

namespace ncout {

// The document at that time and for that user; null when there is no first stock.
qx::refPtr<qx::xmlDocument> machiningOrderDocument(const runView& run, const qx::timestamp& now,
                                                   const qx::string& user);
// The output name without its NC index token, ".xml", in the output folder.
qx::file machiningOrderFile(const runView& run);
// Writes the document of now and the current user; false (nothing written) without a first stock.
bool writeMachiningOrder(const runView& run);

} // namespace ncout
