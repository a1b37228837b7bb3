# One place for the compile options every target shares.
add_library(kelvara_options INTERFACE)
target_compile_features(kelvara_options INTERFACE cxx_std_20)
target_compile_options(kelvara_options INTERFACE -Wall -Wextra)
target_compile_definitions(kelvara_options INTERFACE QT_DISABLE_DEPRECATED_BEFORE=0x060000)
