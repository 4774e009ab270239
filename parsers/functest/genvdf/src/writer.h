// Inner interface of the GEN/VDF writer: where the BSDL operations come from, and the writing
// steps of one export.
#ifndef MORDIK_WRITER_H
#define MORDIK_WRITER_H

#include "mordik/mordik.h"

#include <string>

namespace mordik {

// The BSDL access library as the writer sees it: loaded on first need, operations resolved by
// name, unloaded at the end of the export. Tests hand the writer sources of their own.
class BsdlSource {
public:
    virtual ~BsdlSource() = default;
    // True when loaded; on failure errorNumber gets the platform's error number (0 for none).
    virtual bool load(int *errorNumber) = 0;
    virtual void *resolve(const char *name) = 0;
    virtual void unload() = 0;
    // The library's file name as messages show it.
    virtual std::string fileName() const = 0;
};

// The real library bevrik_64, loaded through the platform loader beside this library.
class LibraryBsdlSource : public BsdlSource {
public:
    LibraryBsdlSource();
    ~LibraryBsdlSource() override;
    bool load(int *errorNumber) override;
    void *resolve(const char *name) override;
    void unload() override;
    std::string fileName() const override;

private:
    struct Impl;
    Impl *impl_;
};

enum Output { Output_Gen = 1, Output_Vdf = 2, Output_All = 3 };

// One export (WriteGenFile, WriteVdfFile, WriteAllFile) with the BSDL operations of source.
// Returns 0 or 1 and sets the context's result code.
int writeFiles(EngineContext *context, const ProjectData *data, Output what, BsdlSource &source);

} // namespace mordik

#endif
