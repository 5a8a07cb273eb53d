#pragma once

// A minimal ELF program image of this machine for tests of the program file's stamp: the ELF
// header, one program header whose loadable segment covers the header and `loaded`, then
// `unloaded` bytes the loader never maps (where a symbol table or debugging information
// would lie, which stripping removes).

#include <bit>
#include <cstring>
#include <link.h>
#include <string>

namespace qx_test {

inline std::string ElfImage(const std::string& loaded, const std::string& unloaded = {}) {
    ElfW(Ehdr) header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] =
        std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof header;
    header.e_ehsize = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 1;
    // Section headers, as a linker would leave them, after everything else.
    header.e_shoff = sizeof header + sizeof(ElfW(Phdr)) + loaded.size() + unloaded.size();
    header.e_shnum = 0;
    ElfW(Phdr) segment{};
    segment.p_type = PT_LOAD;
    segment.p_offset = 0;
    segment.p_filesz = sizeof header + sizeof segment + loaded.size();
    segment.p_memsz = segment.p_filesz;
    std::string image(reinterpret_cast<const char*>(&header), sizeof header);
    image.append(reinterpret_cast<const char*>(&segment), sizeof segment);
    return image + loaded + unloaded;
}

} // namespace qx_test
