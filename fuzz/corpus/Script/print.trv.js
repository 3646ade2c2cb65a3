#print();
#print("", 1, "", [2]);
return #print;
