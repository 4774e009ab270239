// The common end of the Snf and Bnf writers: contents written through an open stream, then sealed.
#ifndef XNF_SEALEDFILE_H
#define XNF_SEALEDFILE_H

#include <xnf/logger.h>
#include <xnf/stream.h>

#include <functional>

namespace Xnf {

// Runs the contents writer on the open stream and stores the checksum. A failed write or checksum is
// reported as a fatal error, the unfinished file is discarded and false is answered.
bool WriteAndSeal(CStream &stream, CLogger &logger, const std::function<void()> &contents);

} // namespace Xnf

#endif
