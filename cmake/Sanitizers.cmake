# VISTREL_SANITIZE (the `asan` preset): every target of the project, the
# driver, the host loader, the probe and the tests, is built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Any finding ends the
# process with an error (-fno-sanitize-recover=all), so the test that made it
# fails.
option(VISTREL_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VISTREL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
