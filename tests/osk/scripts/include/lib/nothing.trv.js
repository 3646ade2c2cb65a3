let quiet = 1;
