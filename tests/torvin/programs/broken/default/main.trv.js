// An error while the main script is included ends the program.
#main(1);
