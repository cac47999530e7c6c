# File services stand on the native support library; OpenSSL gives MD5 and AES.
target_link_libraries(host_files PUBLIC engine_base engine_native PRIVATE OpenSSL::Crypto)
