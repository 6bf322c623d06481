# Copies the committed data folder beside the game; nothing to do when there is none.
if(EXISTS "${SRC}")
  file(REMOVE_RECURSE "${DST}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
