// Asio's TLS layer, built once here like the rest of Asio
// (BOOST_ASIO_SEPARATE_COMPILATION); only the realtime WebSocket uses it.
#include <boost/asio/ssl/impl/src.hpp>
