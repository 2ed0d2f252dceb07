# Programs link with mold when it is installed: the test build links some
# 140 programs, and mold links each in a fraction of the default linker's
# time, which a two-core machine feels in every build.
find_program(VELTRA_MOLD mold)
if(VELTRA_MOLD)
  add_link_options(-fuse-ld=mold)
endif()
