/*
 * Makes a fresh mkdtemp directory under TMPDIR, or /tmp when that is unset or empty, containing a
 * cafile.pem symlink to the absolute CA path. On any failure m_directory stays empty, and the
 * destructor removes the link and the directory only when it was set.
 */
#include "l2/TlsTrust.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

TlsTrust::TlsTrust(const std::string &caFile)
{
    const char *temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary && *temporary ? temporary : "/tmp") + "/l2-tls-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return;
    const std::string link = pattern + "/cafile.pem";
    // The path is made absolute because a relative symlink target would resolve from inside the
    // temporary directory.
    const std::string target =
        caFile.empty() ? std::string(kSystemCaStore) : std::filesystem::absolute(caFile).string();
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        ::rmdir(pattern.c_str());
        return;
    }
    m_directory = pattern;
    m_link = link;
}

TlsTrust::~TlsTrust()
{
    if (m_directory.empty())
        return;
    ::unlink(m_link.c_str());
    ::rmdir(m_directory.c_str());
}
