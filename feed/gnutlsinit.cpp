// SPDX-License-Identifier: MIT
// GnuTLS, which the program never uses, is not set up as it loads.
//
// Debian's libcurl (the OpenSSL one) reaches GnuTLS through librtmp, so the
// first fetch loads it too, and GnuTLS sets itself up as it loads (its
// priorities, crypto back ends, PKCS #11 glue): 0.9 MB of the program's
// resident size, for a library only an RTMP transfer would use, which the
// fetch never makes (librtmp sets GnuTLS up itself for one). GnuTLS first
// asks the program, through this function, whether to skip that: the
// documented GNUTLS_SKIP_GLOBAL_INIT. The feed library has every executable
// that links it keep and export the function (feed/CMakeLists.txt).
extern "C" int _gnutls_global_init_skip(void)
{
    return 1;
}
